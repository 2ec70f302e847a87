/* Loaded by the library loading tests: no export table of its own, but it links a library that
 * has one. */
int ByName(void);

__attribute__((visibility("default"))) int PlainCallsThrough(void)
{
    return ByName() + 1;
}
