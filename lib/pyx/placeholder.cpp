// Defines one global integer with external linkage, zero at program start.
int pyx_placeholder;
