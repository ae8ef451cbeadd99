// Linked into both programs on MinGW only. Its start-up code may expand
// wildcards in the command line before main sees it (depending on how the
// runtime was configured); the tools take their one argument as given, so
// "*.bsp" must reach them unchanged. The runtime reads this variable.
extern "C" {
int _dowildcard = 0;
}
