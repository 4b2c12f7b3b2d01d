// net library placeholder
