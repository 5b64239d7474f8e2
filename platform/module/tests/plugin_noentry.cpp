// A library without an entry of its own; its dependency has one.
extern "C" int DependencyUser();
extern "C" int OnlyHere() { return DependencyUser(); }
