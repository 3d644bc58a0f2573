qreg a[2]; qreg b[3]; creg c[1];
gate g(t,s) x,y { rx(t) x; cu3(t,s,-pi/2) x,y; }
gate two a,b { g(pi,1) a,b; g(0.5*pi, 2) b,a; }
two a[0],b[2];
barrier a, b[1];
measure b[0] -> c[0];
