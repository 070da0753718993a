# The search result list: a page switch, from its list event to the rows and their addresses.
suite_add_bench(result_page_bench LIBS promodesk_pages promodesk_plugin services_core GTest::gtest)
