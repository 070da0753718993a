# The website diagnosis display: a whole diagnosis of the services' demo site, and each item event.
suite_add_bench(web_check_bench LIBS promodesk_pages promodesk_plugin services_core skingen_draw GTest::gtest)
