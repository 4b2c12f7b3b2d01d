// app library placeholder
