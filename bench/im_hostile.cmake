# Hostile peers against a `services` process: idle connections, password guessing, and held
# texts across a kill -9 (figures beside goals; run by hand).
suite_add_bench(im_hostile LIBS wirelink services_core improto)
