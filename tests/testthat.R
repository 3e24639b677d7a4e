library(testthat)
library(Orvane)

test_check("Orvane")
