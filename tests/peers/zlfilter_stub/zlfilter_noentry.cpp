// A library of the filter's name that lacks RunFilter.
extern "C" __attribute__((visibility("default"))) int NotTheFilter() { return 0; }
