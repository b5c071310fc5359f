
// --- plug-in scripts ---
// The framework's own plug-ins have no page-side modules: their commands go
// through bridge.exec as they are.
