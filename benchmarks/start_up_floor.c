/* SPDX-License-Identifier: MIT */
/* The least a process can cost: started, linked against the C library, and
   ended. qelo_cli_benchmark times it beside qelo-cli as the floor that every
   run pays on this machine at this moment. */
int main(void) { return 0; }
