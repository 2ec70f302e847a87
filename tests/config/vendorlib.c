/* A vendor client library as the version list sees it: a file that loads. */
int myrtest_vendor_library(void)
{
    return 73;
}
