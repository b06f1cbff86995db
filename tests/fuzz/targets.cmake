# The fuzz targets: <name>_fuzz.cpp, with its seed inputs in corpus/<name>/.
set(NIBBLET_FUZZ_TARGETS config_reader base64 data_url command_args config_patch key_names)
