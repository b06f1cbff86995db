// This binary's own temporary folder, made before any test runs.
#include "fakes/private_temp_dir.h"
