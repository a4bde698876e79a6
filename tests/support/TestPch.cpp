// Compiled only to make the shared precompiled headers of the test programs
// (quorvane_testpch_<kind>) and of the fuzz replays (quorvane_fuzzpch_<kind>),
// QUORVANE_PCH.
