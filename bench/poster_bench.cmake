suite_add_bench(poster_bench LIBS poster services_core)
