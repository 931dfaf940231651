#pragma once

/// Marks what libhalvane.so exports; every other symbol is hidden.
#define HALVANE_API __attribute__((visibility("default")))
