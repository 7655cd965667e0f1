// The precompiled headers of cmake/Precompiled.cmake are built with this file.
