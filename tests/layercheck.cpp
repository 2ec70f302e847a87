// Compiled by the layer tests with one library's include path: its own headers must be found,
// the headers of a layer above it must not.
#if !__has_include(MYR_OWN_HEADER)
#error "the library's own header is not found"
#endif
#if __has_include(MYR_HIGHER_HEADER)
#error "a header of a higher layer is reachable"
#endif
