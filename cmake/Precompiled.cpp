// The translation unit that builds the shared precompiled header (see
// Precompiled.cmake); it holds no code of its own.
