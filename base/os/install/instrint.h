// Install texts: what only the install module itself uses.
#pragma once

// The install record's key ("Software\Quillbex\Kestrune"); asserts that
// InstallSetRegistryFolder has run.
const char16_t* IInstallGetRegistryFolder ();
