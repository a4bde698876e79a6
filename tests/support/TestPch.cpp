// Compiled only to make the GUI test programs' shared precompiled header
// (quorvane_testpch_gui, QUORVANE_PCH).
