// Placeholder until this part of the picker lands.
