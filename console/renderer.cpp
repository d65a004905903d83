// Placeholder until this part of the terminal backend lands.
