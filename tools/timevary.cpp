// Placeholder until the adjustment engine lands.
