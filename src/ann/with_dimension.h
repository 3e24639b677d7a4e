// withDimension: a small count known only at run time (a dimension, a k) as
// a compile-time constant, for the loops over it to unroll.
#ifndef ORVANE_ANN_WITH_DIMENSION_H
#define ORVANE_ANN_WITH_DIMENSION_H

#include <type_traits>

namespace with_dimension_detail {

template <int D, int Max, class F>
void from(int value, F& f) {
    if constexpr (D > Max) {
        return f(std::integral_constant<int, 0>{});
    } else {
        if (value == D) return f(std::integral_constant<int, D>{});
        return from<D + 1, Max>(value, f);
    }
}

}  // namespace with_dimension_detail

// Calls f(std::integral_constant<int, value>{}) for a value from 1 to Max, and
// f(std::integral_constant<int, 0>{}) for any other: the loops written for any
// value.
template <int Max, class F>
void withDimension(int value, F f) {
    with_dimension_detail::from<1, Max>(value, f);
}

#endif
