# Text messages between two network-library clients through the local IM server, and the
# sign-in of an account with a large buddy list.
suite_add_bench(wirelink_im_bench LIBS wirelink services_core improto)
