// orders library placeholder
