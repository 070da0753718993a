suite_add_bench(publish_rounds_bench LIBS promodesk_engine services_core veneer GTest::gtest)
