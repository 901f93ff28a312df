// The one source of the object libraries that hold the tests' precompiled
// headers (tests/CMakeLists.txt): the headers are the point, not this file.
