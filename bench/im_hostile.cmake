# Hostile peers against a `services` process: idle connections, password guessing, and held
# texts across a kill -9 (figures beside goals; run by hand).
suite_add_bench(im_hostile LIBS wirelink services_core improto GTest::gtest)
# It starts the server program beside it: building the bench builds that too (run_all.sh builds
# only the benches).
add_dependencies(im_hostile services)
