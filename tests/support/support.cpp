// Test support is header-only for now; this unit keeps the library non-empty.
