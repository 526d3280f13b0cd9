// A module for the stand-in's module table to load.
extern "C" __attribute__((visibility("default"))) int sample_answer() { return 42; }
