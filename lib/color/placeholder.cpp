// Defines a single global int, zero-initialized before any code runs.
int color_placeholder;
