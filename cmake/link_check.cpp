// Linked with every object of one library and only the libraries it declares: the link fails when
// the library calls anything it does not declare (a call that runs up a layer, or into the game).
int main() { return 0; }
