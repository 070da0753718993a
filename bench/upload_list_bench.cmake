# The marketing upload list: 100 pictures uploaded at once to the local upload server.
suite_add_bench(upload_list_bench LIBS promodesk_workspace services_core GTest::gtest)
