qreg q[1];
gate a x { b x; }
gate b x { a x; }
a q[0];
