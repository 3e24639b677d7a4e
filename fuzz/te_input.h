// The arguments of one compute_TE call as the estimation fuzzer reads them from
// its input bytes, and the inverse, with which the seed generator writes the
// engine tests' series as inputs. Every byte string decodes to some call, so the
// fuzzer's mutations never fall outside the format.
//
// Layout: method, embedding, k and radius codes (one byte each; a radius code 8
// is followed by the radius's 8 raw bytes), a flags byte (bit 0: safety check),
// the lengths of X and Y (two bytes each, little-endian, reduced modulo
// kMaxSeriesLength + 1), then the values of X and then of Y, one code each. A
// value code below 0x40 is a small integer (ties and duplicates on purpose),
// up to 0xEF a step of an eighth, above that a value the arithmetic must
// survive, or the next 8 raw bytes. Values beyond the end of the input are 0.
#ifndef ORVANE_FUZZ_TE_INPUT_H
#define ORVANE_FUZZ_TE_INPUT_H

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace te_input {

// Long enough for trees several levels deep, short enough that every call,
// the point-by-point reference beside it included, takes milliseconds.
constexpr int kMaxSeriesLength = 200;

struct Call {
    std::string method;
    int embedding = 1;
    int k = 1;
    double epsDistance = -1.0;
    bool doSafetyCheck = false;
    std::vector<double> X;
    std::vector<double> Y;
};

// The accepted names, then near misses of them.
inline const std::vector<std::string>& methodNames() {
    static const std::vector<std::string> names = {
        "MI_diff", "mi_diff", "Correlation", "correlation", "MI_Diff",
        "correlation ", "", "NA", "mi-diff", std::string("Correlation\0", 12)};
    return names;
}

// A signed byte from -8 up stands for itself; below that for one of these, the
// limits of int and the values on either side of the series' lengths.
inline const std::vector<int>& specialEmbeddings() {
    static const std::vector<int> values = {INT_MIN, INT_MAX, INT_MAX - 1, -1000000,
                                            kMaxSeriesLength - 1, kMaxSeriesLength,
                                            kMaxSeriesLength + 1, 1000};
    return values;
}
inline const std::vector<int>& specialKs() {
    static const std::vector<int> values = {INT_MIN, INT_MAX, -1000000, kMaxSeriesLength - 1,
                                            kMaxSeriesLength, kMaxSeriesLength + 1, 100000};
    return values;
}
constexpr int kSmallestPlainInt = -8;

inline int decodeInt(std::uint8_t byte, const std::vector<int>& special) {
    const int s = static_cast<std::int8_t>(byte);
    if (s >= kSmallestPlainInt) return s;
    return special[static_cast<std::size_t>(kSmallestPlainInt - 1 - s) % special.size()];
}

// Radius codes below kRadiusSteps; from there on, steps of a sixteenth from 0.
constexpr std::uint8_t kRawRadius = 8;
constexpr std::uint8_t kRadiusSteps = 10;
inline double specialRadius(std::uint8_t code) {
    const double inf = std::numeric_limits<double>::infinity();
    switch (code) {
        case 0: return -1.0;  // the default radius
        case 1: return std::numeric_limits<double>::quiet_NaN();
        case 2: return inf;
        case 3: return -inf;
        case 4: return 0.0;
        case 5: return -0.0;
        case 6: return -0.5;
        case 7: return std::nextafter(-1.0, 0.0);
        default: return std::numeric_limits<double>::denorm_min();  // 9
    }
}

constexpr std::uint8_t kFirstStep = 0x40;
constexpr std::uint8_t kFirstSpecial = 0xF0;
constexpr std::uint8_t kRawValue = 0xF8;  // and every code above
inline double specialValue(std::uint8_t code) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             inf,
                             -inf,
                             -0.0,
                             std::numeric_limits<double>::denorm_min(),
                             DBL_MAX,
                             -DBL_MAX,
                             DBL_MIN};
    return values[code - kFirstSpecial];
}

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    double raw() {
        std::uint8_t bytes[sizeof(double)];
        for (std::uint8_t& b : bytes) b = byte();
        double value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    std::size_t length() {
        const std::size_t low = byte();
        const std::size_t high = byte();
        return (low | high << 8) % static_cast<std::size_t>(kMaxSeriesLength + 1);
    }

    double value() {
        const std::uint8_t code = byte();
        if (code < kFirstStep) return code % 8;
        if (code < kFirstSpecial) return (code - kFirstStep) / 8.0 - 8.0;
        if (code < kRawValue) return specialValue(code);
        return raw();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The settings of the general estimation, from the bytes after the series: all
// zero (the inputs written before there were any) is the call above on one
// trial, every history, delay and lag 1, no condition.
struct General {
    int targetHistory = 1, targetDelay = 1;
    int sourceHistory = 1, sourceDelay = 1, lag = 1;
    int conditions = 0;  // up to 2, made from the series (see compute_te_fuzz.cpp)
    int conditionHistory = 1, conditionDelay = 1, conditionLag = 1;
    int theiler = 0;  // byte % 8, 0xFF for a refused -1, or one of farSettings()
    int trials = 1;
    bool ksg = false, local = false, omitMissing = false;
    int threads = 1;  // byte % 4 + 1, or as smallSetting() from kFirstFarSetting
    bool unit() const {
        return targetHistory == 1 && targetDelay == 1 && sourceHistory == 1 &&
               sourceDelay == 1 && lag == 1 && conditions == 0 && theiler == 0 &&
               trials == 1 && !ksg && !omitMissing;
    }
};

// Bytes from kFirstFarSetting to 0xFE of a setting stand for these: values
// near and far beyond the series' lengths, to the limits of int, and refused
// ones below 0.
constexpr std::uint8_t kFirstFarSetting = 0xF0;
inline const std::vector<int>& farSettings() {
    static const std::vector<int> values = {
        kMaxSeriesLength / 2, kMaxSeriesLength - 2, kMaxSeriesLength - 1, kMaxSeriesLength,
        kMaxSeriesLength + 1, 1000,   1000000,     1000000000,          INT_MAX / 2,
        INT_MAX - 1,          INT_MAX, -1,         -1000000000,         INT_MIN,
        50};
    return values;
}

// A setting: byte % 4 + 1, with 0xFF for a refused 0 and the bytes from
// kFirstFarSetting for farSettings().
inline int smallSetting(std::uint8_t byte) {
    if (byte == 0xFF) return 0;
    if (byte >= kFirstFarSetting) return farSettings()[byte - kFirstFarSetting];
    return byte % 4 + 1;
}

inline Call decode(const std::uint8_t* data, std::size_t size, General* general = nullptr) {
    Reader in(data, size);
    Call call;
    call.method = methodNames()[in.byte() % methodNames().size()];
    call.embedding = decodeInt(in.byte(), specialEmbeddings());
    call.k = decodeInt(in.byte(), specialKs());
    const std::uint8_t radius = in.byte();
    if (radius == kRawRadius) {
        call.epsDistance = in.raw();
    } else if (radius < kRadiusSteps) {
        call.epsDistance = specialRadius(radius);
    } else {
        call.epsDistance = (radius - kRadiusSteps) / 16.0;
    }
    call.doSafetyCheck = (in.byte() & 1) != 0;
    const std::size_t lenX = in.length();
    const std::size_t lenY = in.length();
    for (std::size_t i = 0; i < lenX; ++i) call.X.push_back(in.value());
    for (std::size_t i = 0; i < lenY; ++i) call.Y.push_back(in.value());
    if (general != nullptr) {
        General& g = *general;
        g.targetHistory = smallSetting(in.byte());
        g.targetDelay = smallSetting(in.byte());
        g.sourceHistory = smallSetting(in.byte());
        g.sourceDelay = smallSetting(in.byte());
        g.lag = smallSetting(in.byte());
        const std::uint8_t flags = in.byte();
        g.ksg = (flags & 1) != 0;
        g.local = (flags & 2) != 0;
        g.omitMissing = (flags & 4) != 0;
        g.conditions = (flags >> 3) % 3;
        g.trials = (flags >> 5) % 4 + 1;
        g.conditionHistory = smallSetting(in.byte());
        g.conditionDelay = smallSetting(in.byte());
        g.conditionLag = smallSetting(in.byte());
        const std::uint8_t window = in.byte();
        g.theiler = window == 0xFF                ? -1
                    : window >= kFirstFarSetting ? farSettings()[window - kFirstFarSetting]
                                                 : window % 8;
        const std::uint8_t threads = in.byte();
        g.threads = threads >= kFirstFarSetting ? smallSetting(threads) : threads % 4 + 1;
    }
    return call;
}

// The bytes that decode to a call with these arguments. The method must be one
// of methodNames(), embedding and k from -8 to 127, the series no longer than
// kMaxSeriesLength.
inline std::string encode(const Call& call) {
    std::string out;
    const auto put = [&out](unsigned byte) { out.push_back(static_cast<char>(byte & 0xFF)); };
    const auto putRaw = [&out](double value) {
        char bytes[sizeof(double)];
        std::memcpy(bytes, &value, sizeof value);
        out.append(bytes, sizeof bytes);
    };
    std::size_t method = 0;
    while (methodNames()[method] != call.method) ++method;
    put(static_cast<unsigned>(method));
    put(static_cast<unsigned>(call.embedding));
    put(static_cast<unsigned>(call.k));
    put(kRawRadius);
    putRaw(call.epsDistance);
    put(call.doSafetyCheck ? 1 : 0);
    for (const std::vector<double>* series : {&call.X, &call.Y}) {
        put(static_cast<unsigned>(series->size()));
        put(static_cast<unsigned>(series->size() >> 8));
    }
    for (const std::vector<double>* series : {&call.X, &call.Y}) {
        for (double v : *series) {
            const bool smallInteger = v >= 0 && v < 8 && v == std::floor(v) && !std::signbit(v);
            if (smallInteger) {
                put(static_cast<unsigned>(v));
            } else {
                put(kRawValue);
                putRaw(v);
            }
        }
    }
    return out;
}

}  // namespace te_input

#endif
