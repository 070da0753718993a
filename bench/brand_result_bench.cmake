# The micro-blog and news result windows: a page filled after its list event.
suite_add_bench(brand_result_bench LIBS promodesk_pages promodesk_plugin services_core GTest::gtest)
