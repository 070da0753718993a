# The trade compose page over a large industry tree: first paint and a first-level class change.
suite_add_bench(trade_compose_bench LIBS promodesk_pages promodesk_plugin services_core GTest::gtest)
