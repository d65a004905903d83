// Placeholder until this part of the console lands.
