// Preloaded into test runs that must pass on a Qt built without ICU, as Windows builds of
// Qt often are: every attempt of Qt's to open a named ICU converter fails, so Qt knows no
// code page beyond its built-in Unicode forms and Latin-1. ICU versions its symbols, so
// the stand-in is defined for every version a Debian-like system may carry.

extern "C" {

#define DRAVOLIN_NO_CONVERTER(version)                                                                                 \
    __attribute__((visibility("default"))) void *ucnv_open_##version(const char *, int *status)                        \
    {                                                                                                                  \
        if (status)                                                                                                    \
            *status = 2; /* U_MISSING_RESOURCE_ERROR */                                                                \
        return nullptr;                                                                                                \
    }

DRAVOLIN_NO_CONVERTER(63)
DRAVOLIN_NO_CONVERTER(67)
DRAVOLIN_NO_CONVERTER(70)
DRAVOLIN_NO_CONVERTER(71)
DRAVOLIN_NO_CONVERTER(72)
DRAVOLIN_NO_CONVERTER(73)
DRAVOLIN_NO_CONVERTER(74)
DRAVOLIN_NO_CONVERTER(75)
DRAVOLIN_NO_CONVERTER(76)

} // extern "C"
