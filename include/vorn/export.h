#pragma once

// Symbols of the native interface are exported from the shared object that is also the Python
// module; everything else in it stays hidden.
#define VORN_API __attribute__((visibility("default")))
