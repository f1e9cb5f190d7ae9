// A library named like the exchange library that lacks its read function.

#define API extern "C" __attribute__((visibility("default")))

API int VORTA_Version()
{
    return 1;
}
