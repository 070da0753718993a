suite_add_bench(services_bench LIBS services_core GTest::gtest)
