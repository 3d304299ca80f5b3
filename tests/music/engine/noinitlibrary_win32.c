/* A library in the plug-in folder that exports no "Initialize": the scan
   must not keep it loaded. */
__declspec(dllexport) int Describe(void) { return 27; }
