// Compiled only to make the shared precompiled headers of the test programs
// and of the fuzz replays (quorvane_testpch_<kind>, QUORVANE_PCH).
