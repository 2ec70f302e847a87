/* An almost empty library whose only purpose is to carry a version note. */
int MyrFuzzSeed(void)
{
    return 0;
}
