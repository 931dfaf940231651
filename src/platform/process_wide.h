#pragma once

/// Marks a namespace-scope object that needs construction or destruction.
///
/// Such objects are built before, and destroyed after, the one unmarked object that shuts the
/// library down at unload (api/lifecycle.cpp), so the order of the object files does not matter. In
/// return their constructors and destructors must not use each other. Function-local statics are no
/// substitute: they would be gone before a host's own statics get to call finalize.
#define HALVANE_PROCESS_WIDE [[gnu::init_priority(1000)]]
