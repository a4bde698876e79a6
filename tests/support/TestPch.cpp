// Compiled only to make the test programs' shared precompiled headers
// (quorvane_testpch_<kind>, QUORVANE_PCH).
