# A 10 MB file through the local relay between two transfer ends.
if(TARGET services_core)
  suite_add_bench(relay_transfer_bench LIBS wirelink services_core improto corekit)
endif()
